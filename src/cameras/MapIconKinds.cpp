/*
 * Maps each map-icon toolbar command to its picture file and default label, and builds that
 * picture's path under the program folder.
 */
#include "cameras/MapIconKinds.h"

const MapIconKind kMapIconKinds[kMapIconKindCount] = {
    {32865, "img_netcam1.jpg", "cam1"},    {32866, "img_netcam2.jpg", "cam2"},   {32867, "img_netcam3.jpg", "cam3"},
    {32868, "img_netcam4.jpg", "cam4"},    {32869, "img_netcam5.jpg", "cam5"},   {32870, "img_netcam6.jpg", "cam6"},
    {32871, "img_usbcam1.jpg", "cam7"},    {32872, "img_anacam1.jpg", "cam8"},   {32873, "img_hub1.jpg", "hub1"},
    {32874, "img_hub2.jpg", "hub2"},       {32875, "img_notepc1.jpg", "notepc1"}, {32876, "img_notepc2.jpg", "notepc2"},
    {32877, "img_deskpc1.jpg", "deskpc1"}, {32878, "img_deskpc2.jpg", "deskpc2"},
};

// Linear scan of the 14 kinds; a command outside the table gives nullptr.
const MapIconKind* FindMapIconKind(int command) {
    for (const MapIconKind& kind : kMapIconKinds)
        if (kind.command == command) return &kind;
    return nullptr;
}

std::string MapIconImagePath(const std::string& programDir, const MapIconKind& kind) {
    // Plain concatenation: for example, "/opt/app" and the hub1 kind give
    // "/opt/app/img/img_hub1.jpg".
    return programDir + "/img/" + kind.imageFile;
}
