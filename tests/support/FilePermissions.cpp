/*
 * For the object's lifetime, removes the two capabilities that override file permission checks
 * from this process's effective set, using capget and capset directly. If the capabilities cannot
 * be read, the process counts as bound by permissions only when its effective uid is not 0. The
 * destructor raises the capabilities again only when the constructor dropped them.
 */
#include "FilePermissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool GetCaps(__user_cap_data_struct (&data)[2]) {
    // Version 3 fills two data structs, which is why each array has two entries.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

FilePermissionsApply::FilePermissionsApply() {
    __user_cap_data_struct data[2]{};
    if (!GetCaps(data)) {
        m_bActive = ::geteuid() != 0;
        return;
    }
    if ((data[0].effective & kOverrides) == 0) {
        m_bActive = true;  // nothing overrides the permissions
        return;
    }
    // Only the effective set changes; permitted still holds both capabilities, so they can be
    // raised again later.
    data[0].effective &= ~kOverrides;
    m_bDropped = SetCaps(data);
    m_bActive = m_bDropped;
}

FilePermissionsApply::~FilePermissionsApply() {
    if (!m_bDropped) return;
    __user_cap_data_struct data[2]{};
    if (GetCaps(data)) {
        // Only the overrides that are still permitted are raised again.
        data[0].effective |= kOverrides & data[0].permitted;
        SetCaps(data);
    }
}
