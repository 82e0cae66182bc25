#pragma once
#include <QWidget>

#include <atomic>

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
    bool ThreadFlag = true;
    // Written by the yEnc decoder on the worker thread, read by the timer.
    std::atomic<double> DecodeFileLength{0};
};
