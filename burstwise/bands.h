#pragma once

#include <array>

namespace burstwise {

// The five bands of the verification, by the index of their check boxes.
struct Band {
    const char* option;     // as the options dialog names it: "GSM900"
    const char* name;       // as the commands name it: "PGSM"
    const char* frequency;  // in Hz, ten characters as the commands carry it: " 943000000"
    int mainArfcn;
    int secondArfcn;
};

inline constexpr std::array<Band, 5> kBands{{
    {"GSM450", "GSM450", " 464000000", 276, 270},
    {"GSM850", "GSM850", " 882000000", 192, 198},
    {"GSM900", "PGSM", " 943000000", 40, 46},
    {"DCS1800", "DCS", "1842000000", 696, 702},
    {"PCS1900", "PCS", "1959000000", 656, 662},
}};

}  // namespace burstwise
