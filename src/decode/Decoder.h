#pragma once
#include <QWidget>

// A decoder window: one per row of the Decoders table.
class Decoder : public QWidget {
    Q_OBJECT
public:
    Decoder();
    ~Decoder() override;

    // The open decoder window of that row, or nullptr.
    static Decoder* findOpen(qint64 id);

    void Init();

    qint64 ID = 0;
    QString TheFilename;  // the file in work, as its decode-list entry names it
    bool ThreadFlag = true;
    double DecodeFileLength = 0;
};
