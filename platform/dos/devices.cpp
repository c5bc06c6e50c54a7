// The character devices DOS knows by name. A device name means the device in
// every directory and with any extension ("C:\TMP\NUL.TXT" is NUL), so a
// host file of such a name is never made; one that exists on the host is
// listed under an alias instead.
#include <string>

#include "platform/dos/dos_internal.h"

namespace dos {
namespace detail {

Device DeviceOf(std::string_view name) {
    const std::string_view given = name.substr(0, name.find('.'));
    if (given.size() < 3 || given.size() > 6) return Device::None;  // most names: no work
    char upper[6];
    for (size_t i = 0; i < given.size(); ++i) upper[i] = UpperChar(given[i]);
    const std::string_view base(upper, given.size());
    if (base == "NUL") return Device::Nul;
    if (base == "CON") return Device::Con;
    static constexpr std::string_view kUnattached[] = {"PRN",  "AUX",  "CLOCK$", "COM1", "COM2", "COM3",
                                                       "COM4", "LPT1", "LPT2",   "LPT3"};
    for (std::string_view d : kUnattached)
        if (base == d) return Device::Unattached;
    return Device::None;
}

std::string DeviceHostPath(Device d) {
    switch (d) {
        case Device::Nul: return "/dev/null";
        case Device::Con: return "/dev/tty";
        default: return "";
    }
}

uint32_t DeviceTime() {
    const Date d = GetDate();
    const Time t = GetTime();
    return PackTime(d.year, d.month, d.day, t.hour, t.minute, t.second);
}

}  // namespace detail

bool IsDeviceName(std::string_view name) { return detail::DeviceOf(name) != detail::Device::None; }

}  // namespace dos
