#include "store/unsaved_rows.h"

#include "store/database_error.h"
#include "store/recovered_entry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace kovrin {
namespace {

// The value with its JSON type: a number stays a number, a text a text, and
// a missing key is empty.
QVariant Field(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isUndefined() ? QVariant() : value.toVariant();
}

} // namespace

std::vector<TUnsavedLine> ReadUnsavedRows(const std::string& path) {
    QFile file(QString::fromStdString(path));
    std::vector<TUnsavedLine> lines;
    if (!file.exists())
        return lines;
    if (!file.open(QIODevice::ReadOnly))
        throw TDatabaseError(file.errorString().toStdString());
    int number = 0;
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine();
        ++number;
        const QByteArray text = bytes.trimmed();
        if (text.isEmpty())
            continue;
        TUnsavedLine line{number, text.toStdString(), std::nullopt, {}};
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (!document.isObject()) {
            line.Reason = error.error != QJsonParseError::NoError
                              ? "not JSON: " + error.errorString().toStdString()
                              : "not a JSON object";
        } else {
            const QJsonObject object = document.object();
            const TCheckedEntry checked =
                CheckEntry({Field(object, "SKOD"), Field(object, "BARKOD1"),
                            Field(object, "MIKTAR"), Field(object, "RAF"), QVariant()});
            line.Row = checked.Row;
            line.Reason = checked.Reason;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace kovrin
