#pragma once

#include "zip_fixture.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace orvu::test {

// A small slide deck put together in memory: the presentation part lists the slides by
// relationship, each slide a part of its own with its own relationships.
class PptxFixture {
public:
    // A deck of `slides` slides (ppt/slides/slideN.xml), each with the given shape-tree body.
    static PptxFixture deck(const QList<QByteArray>& slideBodies);

    // A text box at (x, y) of size (cx, cy) EMU holding the runs, with run properties rPr.
    static QByteArray textBox(const QList<QByteArray>& runs, const QByteArray& runProperties = {},
        const QByteArray& shapeFill = {}, qint64 x = 914400, qint64 y = 914400);
    static QByteArray picture(const QByteArray& embedId, qint64 x = 0, qint64 y = 0);

    PptxFixture& part(const QByteArray& name, const QByteArray& data);
    PptxFixture& entry(ZipFixtureEntry entry);
    PptxFixture& remove(const QByteArray& name);
    [[nodiscard]] QByteArray bytes() const { return zipFixture(_entries); }

    static QByteArray presentation(
        const QByteArray& slideIds, const QByteArray& slideSize = R"(<p:sldSz cx="12192000" cy="6858000"/>)");
    static QByteArray relationships(const QList<QByteArray>& relationships);
    static QByteArray relationship(const QByteArray& id, const QByteArray& target, const QByteArray& extra = {});
    static QByteArray slide(const QByteArray& body);

private:
    QList<ZipFixtureEntry> _entries;
};

} // namespace orvu::test
