/*
 * Wraps QLocale so that callers deal in standard strings, doubles and std::tm, with text passed as
 * UTF-8 both ways. The reading and formatting functions build a QLocale from the given name on
 * each call, so they share no state and need no set-up.
 */
#include "platform/locale_info.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace platform {

LocaleId GetSystemDefaultLCID()
{
    return QLocale::system().name().toStdString();
}

std::string GetLocaleText(const LocaleId& locale, int item)
{
    const QLocale qlocale(QString::fromStdString(locale));
    switch (item) {
    case kLocaleDecimalSeparator:
        return qlocale.decimalPoint().toStdString();
    case kLocaleThousandSeparator:
        return qlocale.groupSeparator().toStdString();
    default:
        return {};
    }
}

std::optional<double> ReadLocaleNumber(std::string_view text, const LocaleId& locale)
{
    bool ok = false;
    const double value = QLocale(QString::fromStdString(locale))
                             .toDouble(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string FormatLocaleNumber(double value, int decimals, const LocaleId& locale)
{
    // The 'f' format keeps even very large values out of exponent notation.
    return QLocale(QString::fromStdString(locale)).toString(value, 'f', decimals).toStdString();
}

std::string ShortDate(const std::tm& local, const LocaleId& locale)
{
    const QLocale qlocale(QString::fromStdString(locale));
    // "M/d/yy" becomes "M/d/yyyy". The contains test is needed because replacing inside "yyyy"
    // would double it to eight letters.
    QString format = qlocale.dateFormat(QLocale::ShortFormat);
    // Reports are kept for years: a two-digit year would make them ambiguous.
    if (!format.contains("yyyy"))
        format.replace("yy", "yyyy");
    // std::tm counts years from 1900 and months from 0: tm_year 126 with tm_mon 11 is December
    // 2026.
    return qlocale.toString(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday), format).toStdString();
}

std::string ShortTime(const std::tm& local, const LocaleId& locale)
{
    const QLocale qlocale(QString::fromStdString(locale));
    return qlocale.toString(QTime(local.tm_hour, local.tm_min, local.tm_sec), QLocale::ShortFormat).toStdString();
}

std::string LongDate(const std::tm& local, const LocaleId& locale)
{
    const QLocale qlocale(QString::fromStdString(locale));
    return qlocale.toString(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday), QLocale::LongFormat).toStdString();
}

}  // namespace platform
