#pragma once
#include <QDialog>
#include <functional>

// How the client windows run their modal dialogs (the card, the filter, the table
// chooser, the history view): exec() in the program; tests replace it to fill a dialog in
// and answer it.
inline std::function<int(QDialog *)> ClientsModalRunner = [](QDialog *dialog) { return dialog->exec(); };
