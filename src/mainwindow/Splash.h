#pragma once
#include <QWidget>
#include <memory>

namespace Ui { class Tf_Splash; }

// The borderless start-up picture, centred on the desktop.
class Tf_Splash : public QWidget
{
    Q_OBJECT
public:
    explicit Tf_Splash(QWidget *parent = nullptr);
    ~Tf_Splash() override;

private:
    std::unique_ptr<Ui::Tf_Splash> ui;
};
