/*
 * Builds the splash picture from its form, without a window frame, at a fixed size.
 */
#include "Splash.h"

#include "ui_Splash.h"

#include <QGuiApplication>
#include <QScreen>

Tf_Splash::Tf_Splash(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::Tf_Splash>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(475, 280);
    // Centred on the primary screen's available area; no move without a screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tf_Splash::~Tf_Splash() = default;
