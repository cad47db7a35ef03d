#pragma once
// The shelf list: a tap on the shelf line opens the rows counted on the current
// shelf (product name, barcode, quantity; the row counted last first) over the
// product area, with the shelf's totals below them. A tap on a row makes its
// product the shown one, so that plus and minus set its count; a tap on the
// cross at a row's right end takes the row back (once confirmed). Esc or a tap
// elsewhere in the window closes it; a scan closes it too, and its keys reach
// the scanner input line as ever.

#include "scan/shelf_lines.h"

#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QListWidget;

namespace kovrin {

inline constexpr const char* ShelfEmptyText = "BU RAFTA SAYILAN ÜRÜN YOK";
// The totals line: the products, then the packages, follow.
inline constexpr const char* ShelfTotalsText = "Ürün: %1   Paket: %2";

class TShelfList : public QWidget {
    Q_OBJECT
  public:
    // A row's height: a finger hits it on the 240 x 270 screen.
    static constexpr int RowHeight = 36;
    // The width of the cross that takes a row back, at the row's right end.
    static constexpr int RemoveWidth = 36;

    // Opens at a tap on Trigger; stands below it over the rest of Parent's
    // product area.
    TShelfList(QWidget* parent, QWidget* trigger);
    ~TShelfList() override;

    void Open();
    void Close();
    bool IsOpen() const { return isVisible(); }

    // The lines to show, read at every opening.
    std::function<std::vector<TShelfLine>()> Lines;
    // A line was chosen (the list has closed).
    std::function<void(const TShelfLine&)> OnChosen;
    // A line's cross was tapped (the list has closed); true when it was taken
    // back, and the list opens again without it.
    std::function<bool(const TShelfLine&)> OnRemove;

    QListWidget* List;
    // The shelf's totals: products and packages.
    QLabel* Totals;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Choose(int row);
    void Remove(int row);
    bool InThisWindow(QObject* object) const;
    bool InsideList(QObject* object) const;

    QWidget* trigger_;
    bool triggerPressed_ = false;
    // A tap elsewhere closed the list: its release is not delivered either.
    bool swallowRelease_ = false;
    // Where the last tap on the rows was, in the viewport: on a row's cross or not.
    QPoint lastTap_;
    std::vector<TShelfLine> lines_;
};

} // namespace kovrin
