// Makes file permissions apply to this process for the object's life, also when the tests run
// as root: root's power to read any file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) is dropped from
// the effective capabilities and raised again afterwards.
#pragma once

class FilePermissionsApply {
public:
    FilePermissionsApply();
    ~FilePermissionsApply();
    FilePermissionsApply(const FilePermissionsApply&) = delete;
    FilePermissionsApply& operator=(const FilePermissionsApply&) = delete;

    // False when permissions still don't bind this process (root whose capabilities could not
    // be changed); the test should then be skipped.
    bool Active() const { return m_bActive; }

private:
    bool m_bActive = false;
    bool m_bDropped = false;
};
