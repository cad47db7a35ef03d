#include "store/recovered_entry.h"

#include "store/row_rule.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>
#include <cmath>
#include <unistd.h>

namespace kovrin {
namespace {

bool IsNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool IsText(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

std::string Shown(const QVariant& v) {
    if (v.isNull())
        return "empty";
    if (IsText(v))
        return "\"" + v.toString().toStdString() + "\"";
    return v.toString().toStdString();
}

} // namespace

TCheckedEntry CheckEntry(const TRawEntry& e) {
    TRxRow row;
    if (!IsNumber(e.SKOD))
        return {std::nullopt, "SKOD is not a number: " + Shown(e.SKOD)};
    const double skod = e.SKOD.toDouble();
    if (!std::isfinite(skod) || skod != std::floor(skod) || skod < INT_MIN || skod > INT_MAX)
        return {std::nullopt, "SKOD is not a 32-bit integer: " + Shown(e.SKOD)};
    row.SKOD = static_cast<int>(skod);
    if (!IsNumber(e.MIKTAR))
        return {std::nullopt, "MIKTAR is not a number: " + Shown(e.MIKTAR)};
    row.MIKTAR = e.MIKTAR.toDouble();
    if (!IsText(e.RAF))
        return {std::nullopt, "RAF is not text: " + Shown(e.RAF)};
    row.RAF = e.RAF.toString().toStdString();
    if (!IsText(e.BARKOD1))
        return {std::nullopt, "BARKOD1 is not text: " + Shown(e.BARKOD1)};
    row.BARKOD1 = e.BARKOD1.toString().toStdString();
    if (!e.DURUM.isNull()) {
        if (!IsNumber(e.DURUM) || (e.DURUM.toDouble() != 0 && e.DURUM.toDouble() != 1))
            return {std::nullopt, "DURUM is neither empty, 0 nor 1: " + Shown(e.DURUM)};
        if (e.DURUM.toDouble() == 1)
            row.DURUM = 1;
    }
    // The rule every row is made by.
    if (std::string why = RowProblem(row); !why.empty()) {
        const std::string field = why.substr(0, why.find(' '));
        const QVariant& value = field == "SKOD"     ? e.SKOD
                                : field == "MIKTAR" ? e.MIKTAR
                                : field == "RAF"    ? e.RAF
                                                    : e.BARKOD1;
        return {std::nullopt, why + ": " + Shown(value)};
    }
    return {row, {}};
}

bool KeepBadEntry(const std::string& path, const std::string& source, const std::string& reason,
                  const std::string& text) {
    const QJsonObject object{
        {"time", QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
        {"source", QString::fromStdString(source)},
        {"reason", QString::fromStdString(reason)},
        {"entry", QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))}};
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size() &&
           file.flush() && ::fdatasync(file.handle()) == 0;
}

} // namespace kovrin
