/*
 * Declares the Folder Totals window class with a SingleWindow base.
 */
#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class FolderTotals : public QWidget, public platform::SingleWindow<FolderTotals> {
    Q_OBJECT
public:
    FolderTotals();

};
