/*
 * Makes sure the active render settings hold the exporter's video post, inserting a new one inside
 * an undo group when it is missing, then presses two of its description buttons by sending each a
 * description-command message. Registration hands the host a new command object with name, help
 * and icon.
 */
#include "DbkCommand.h"

#include "dbk/Ids.h"

namespace {
constexpr char kCommandIcon[] = "dbk.png";
constexpr Int32 kUpdateMappingButton = 1005;
constexpr Int32 kExrSettingsButton = 1007;
}  // namespace

Bool DbkCommand::Execute(BaseDocument* doc) {
    RenderData* rd = doc ? doc->GetActiveRenderData() : nullptr;
    // Without a document or active render settings nothing is done and false is returned.
    if (!rd) return false;
    BaseVideoPost* vp = rd->FindVideoPost(dbk::kVideoPostId);
    if (!vp) {
        std::unique_ptr<BaseVideoPost> made = BaseVideoPost::Alloc(dbk::kVideoPostId);
        if (!made) return false;
        doc->StartUndo();
        vp = rd->InsertVideoPost(std::move(made));
        vp->Message(MSG_MENUPREPARE);
        doc->AddUndo(UNDOTYPE_NEW, vp);
        doc->EndUndo();
    }
    // Runs on every call, on an existing or a newly inserted post alike.
    for (Int32 button : {kUpdateMappingButton, kExrSettingsButton}) {
        DescriptionCommand command{button};
        vp->Message(MSG_DESCRIPTION_COMMAND, &command);
    }
    return true;
}

bool RegisterDbkCommand() {
    PluginRegistration reg;
    reg.kind = PluginKind::Command;
    reg.id = dbk::kCommandId;
    reg.name = GeLoadString(dbk::kStrCommandName);
    reg.help = GeLoadString(dbk::kStrCommandHelp);
    reg.icon = kCommandIcon;
    reg.command = new DbkCommand;
    return RegisterPlugin(reg);
}
