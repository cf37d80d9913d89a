#include "platform/locale_info.h"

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

}  // namespace platform
