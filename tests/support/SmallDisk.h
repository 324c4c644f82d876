#pragma once

#include <QString>
#include <gtest/gtest.h>

// The small file system of its own a test binary gets when ctest runs it through
// tests/support/full-disk-run (nirvo_add_full_disk_test), so that a test can fill a real disk and
// see what the program does when a write fails with ENOSPC. Each SmallDisk is a fresh folder on
// it, removed with everything in it (and the space taken by fill()) when it goes.
class SmallDisk {
public:
    SmallDisk();
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // False when the binary was started some other way; the test then skips.
    bool available() const { return !Folder.isEmpty(); }
    QString folder() const { return Folder; }    // absolute, no trailing slash
    QString path(const QString& relative) const; // folder()/relative

    // Takes all the free space but `leaveBytes` (rounded up to whole pages), so that a write
    // needing more fails with "No space left on device".
    void fill(qint64 leaveBytes = 0);
    // Gives back what fill() took.
    void release();
    // Free bytes on the file system now.
    qint64 freeBytes() const;

private:
    QString Folder;
    QString Filler;
};

// Skips the running test when there is no small disk to fill.
#define NIRVO_REQUIRE_SMALL_DISK(disk)                                                             \
    if (!(disk).available())                                                                       \
    GTEST_SKIP() << "no small disk of its own: run through ctest (tests/support/full-disk-run)"
