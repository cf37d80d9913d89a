/*
 * Paints a runner's lamp, fill and border in one colour, and fetches the decimal separator from
 * the system's default locale.
 */
#include "shell/runner_helpers.h"

#include "platform/locale_info.h"

namespace shell {

void SetIndicator(IndicatorShape& shape, bool lit)
{
    const Rgb colour = lit ? kIndicatorLit : kIndicatorDark;
    shape.setFillColor(colour);
    shape.setBorderColor(colour);
}

std::string ReadDecimalSeparator()
{
    return platform::GetLocaleText(platform::GetSystemDefaultLCID(), platform::kLocaleDecimalSeparator);
}

}  // namespace shell
