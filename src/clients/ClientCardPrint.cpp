#include "ClientCardPrint.h"

#include "Logging.h"
#include "Messages.h"
#include "PrintPreview.h"
#include "u_DM_Qel.h"

#include <exception>

void printClientCard(QWidget *parent)
{
    if (!DM_Qel)
        return;
    try {
        DM_Qel->prepareClientCard();
    } catch (const std::exception &e) {
        // A missing or broken template: the user learns the card cannot be printed.
        logFailure(lcPrint(), "client card template", e);
        Messages::error(QStringLiteral("Не найден шаблон отчета"), parent);
        return;
    }
    PrintPreview::preview(DM_Qel->frReport1, parent);
}
