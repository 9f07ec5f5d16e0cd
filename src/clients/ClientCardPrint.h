#pragma once

class QWidget;

// The printed client card of the current client, in the report preview.
void printClientCard(QWidget *parent = nullptr);
