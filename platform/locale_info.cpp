#include "platform/locale_info.h"

#include "platform/text.h"

#include <QLocale>

#include <charconv>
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

std::string SystemDecimalSeparator()
{
    return GetLocaleText(GetSystemDefaultLCID(), kLocaleDecimalSeparator);
}

std::optional<double> ReadLocaleNumber(std::string_view text, std::string_view decimalSeparator)
{
    std::string number = trim(text);
    if (!decimalSeparator.empty() && decimalSeparator != ".") {
        if (number.find('.') != std::string::npos)
            return std::nullopt;  // a point is no decimal separator here
        const std::size_t at = number.find(decimalSeparator);
        if (at != std::string::npos)
            number = number.substr(0, at) + "." + number.substr(at + decimalSeparator.size());
    }
    std::string_view digits = number;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace platform
