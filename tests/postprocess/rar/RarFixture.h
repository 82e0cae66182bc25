#pragma once
// Shared set-up of the RAR window tests: the tool-run fixture on the RAR
// window, and a maker of small RAR archives (files stored, RAR 4 layout)
// for the real tool.

#include "postprocess/ToolRunFixture.h"

#include <zlib.h>

#include <utility>
#include <vector>

// A RAR archive (version 4 layout) holding the given files stored
// uncompressed; names may hold "/" for folders.
inline QByteArray rarArchive(const std::vector<std::pair<QByteArray, QByteArray>>& files)
{
    auto le = [](QByteArray& out, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    auto block = [&](const QByteArray& afterCrc) {
        QByteArray out;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(afterCrc.constData()), static_cast<uInt>(afterCrc.size()));
        le(out, crc & 0xffff, 2);
        return out + afterCrc;
    };
    QByteArray rar("Rar!\x1a\x07\x00", 7);
    QByteArray main;
    le(main, 0x73, 1);
    le(main, 0, 2);
    le(main, 13, 2);
    main.append(QByteArray(6, '\0'));
    rar += block(main);
    for (const auto& [name, data] : files) {
        QByteArray head;
        le(head, 0x74, 1);
        le(head, 0x8000, 2);  // a data area follows
        le(head, 32 + name.size(), 2);
        le(head, data.size(), 4);
        le(head, data.size(), 4);
        le(head, 3, 1);  // made on Unix
        le(head, crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())), 4);
        le(head, 0x21, 4);
        le(head, 20, 1);
        le(head, 0x30, 1);  // stored
        le(head, name.size(), 2);
        le(head, 0x20, 4);
        rar += block(head + name) + data;
    }
    QByteArray end;
    le(end, 0x7b, 1);
    le(end, 0x4000, 2);
    le(end, 7, 2);
    return rar + block(end);
}

using RarFixture = ToolRunFixture<Rar>;
