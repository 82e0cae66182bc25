/*
 * Builds PAR2 index content in memory and checks what loading the queue writes into the
 * `PAR2Files` table. Each File Description packet is framed by `fileDesc` from little-endian
 * lengths and MD5 hashes, and `valueOf` gives the hash-and-size text expected for a described
 * file. The single test lays out the queued files, the `PAR2` rows, a finished index file and a
 * finished volume, loads twice and compares the recorded rows.
 */
#include "QueueFixture.h"

#include <QCryptographicHash>

namespace {

QByteArray le64(quint64 v)
{
    // Writes v as 8 little-endian bytes; for example 300 (0x12C) gives 2C 01 followed by six
    // zeros.
    QByteArray b(8, '\0');
    for (int i = 0; i < 8; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

QByteArray md5(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5); }

// One File Description packet of a PAR2 index, for a file of that content.
QByteArray fileDesc(QByteArray name, const QByteArray& content)
{
    // Pads the name with zero bytes to a multiple of 4, so "a.rar" grows from 5 to 8 bytes.
    while (name.size() % 4)
        name.append('\0');
    const QByteArray type = QByteArray("PAR 2.0\0FileDesc", 16);
    const QByteArray body = md5("id" + name) + md5(content) + md5(content.left(16384)) + le64(quint64(content.size()))
        + name;
    const QByteArray hashed = QByteArray::fromHex("00112233445566778899aabbccddeeff") + type + body;
    // The length counts the 8-byte magic, the 8-byte length and the 16-byte hash (32 in all) plus
    // the hashed bytes; the hash covers everything after itself.
    return QByteArray("PAR2\0PKT", 8) + le64(quint64(32 + hashed.size())) + md5(hashed) + hashed;
}

QString valueOf(const QByteArray& content)
{
    // Upper-case hex MD5 of the whole content, a dash, then the byte count; "AAAA" ends in "-4".
    return QString::fromLatin1(md5(content).toHex().toUpper()) + "-" + QString::number(content.size());
}

}  // namespace

TEST_F(QueueTest, LoadRecordsAFinishedIndexFileOnce)
{
    const qint64 nzb = addNzb("n.nzb");
    for (const char* name : {"movie.par2", "Movie.VOL00+01.PAR2", "movie.vol01+03.par2", "movie.part01.rar",
                             "set.PAR", "set.vol03+04.par2"})
        addFile(nzb, name, segments(1, name));
    conn.exec(QStringLiteral("Insert into PAR2 (NZBID, Filename) values (?, 'movie.par2')"), {nzb});
    const qint64 movieSet = conn.lastInsertId();
    conn.exec(QStringLiteral("Insert into PAR2 (NZBID, Filename) values (?, 'set.vol03+04.par2')"), {nzb});
    touch(Code::fDownloads.get() + "/movie.par2", fileDesc("a.rar", "AAAA") + fileDesc("b.rar", "BBBBBB"));
    touchDownload("set.vol03+04.par2");  // a volume, not an index: never read

    queue();
    // A second `Load` still yields each row once, so a reload does not record the set again.
    queue()->Load();
    const db::Rows rows = conn.query(QStringLiteral("Select PAR2ID, Filename, MD5hash16 from PAR2Files order by ID"));
    QStringList got;
    for (const db::Row& r : rows) {
        EXPECT_EQ(r.integer("PAR2ID"), movieSet);
        got << r.text("Filename") + "|" + r.text("MD5hash16");
    }
    // The rows are recorded under the movie.par2 set: the two described files with their values,
    // then the set's volume files, matched in any letter case, with an empty hash; set.PAR and
    // movie.part01.rar are absent.
    EXPECT_EQ(got, (QStringList{"a.rar|" + valueOf("AAAA"), "b.rar|" + valueOf("BBBBBB"), "Movie.VOL00+01.PAR2|",
                                "movie.vol01+03.par2|"}));
    EXPECT_FALSE(queue()->db.inTransaction());
}
