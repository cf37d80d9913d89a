#include "platform/locale_info.h"

#include <QLocale>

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

}  // namespace platform
