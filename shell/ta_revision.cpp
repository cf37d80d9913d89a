/*
 * Decides from the active application's model and revision what becomes of the self test box.
 */
#include "shell/ta_revision.h"

#include "instrument/ta_models.h"

namespace shell {

TARevisionCheck CheckTARevision(const instrument::InstrumentRecord& record)
{
    const instrument::TestApplicationModel* model = instrument::FindTestApplication(record.TAModel);
    if (model == nullptr)
        return {false, SelfDiagBox::Disable};
    // The minimum itself passes. As texts, revisions order correctly only with equal digit counts:
    // "10.00" sorts before "9.50".
    if (record.TARevNumber >= model->minimumSelfDiagRevision)
        return {true, SelfDiagBox::Enable};
    return {false, SelfDiagBox::KeepAsIs};
}

}  // namespace shell
