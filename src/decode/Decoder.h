#pragma once
#include <QString>
#include <QWidget>

class QPushButton;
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
    void pbStart_Action();
    void pbStop_Action();
    // Assembles and decodes the current file; runs on the Concat thread.
    virtual void Assemble();

    qint64 ID = 0;
    QString TheFilename;  // the file in work, as its decode-list entry names it
    // Free for the next complete file; cleared here before a Concat starts,
    // set by the Concat thread when Assemble returns.
    std::atomic<bool> ThreadFlag{true};
    // Written by the yEnc decoder on the worker thread, read by the timer.
    std::atomic<double> DecodeFileLength{0};
    QString Mode;

    QPushButton* pbStart;
    QPushButton* pbStop;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
