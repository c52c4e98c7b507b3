/*
 * Reads a test fixture as UTF-8 text; a file that cannot be opened fails the test yet returns
 * empty text.
 */
#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace orvu::test {

inline QString timetableFixture(const char* name)
{
    QFile file(QStringLiteral(ORVU_TEST_SOURCE_DIR "/timetable/fixtures/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

} // namespace orvu::test
