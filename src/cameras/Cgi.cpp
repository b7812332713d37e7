/*
 * Holds the file form of the camera-model record and the table of built-in models. Serialize moves
 * the 13 strings in one fixed order, which serves both for reading and for writing cgi.dat.
 * BuiltinModels builds the 25 defaults through three helpers. StreamOnly sets only the name and
 * the stream path. The other two helpers start from it and add the move paths of one command
 * family each. Models without a helper keep their command paths empty, which means they have no
 * such move.
 */
#include "cameras/Cgi.h"

#include "platform/StringFormat.h"

void CCgi::Serialize(CArchive& ar) {
    // This list is the record's layout in cgi.dat; loading and storing both walk it, so reordering
    // it would shift every field of files already written.
    for (std::string* field : {&name, &streamPath, &upPath, &downPath, &leftPath, &rightPath, &upSmallPath, &downSmallPath,
                               &leftSmallPath, &rightSmallPath, &homePath, &zoomInPath, &zoomOutPath})
        ar.Transfer(*field);
}

namespace {

// All command paths stay empty, so a model built only from this has no moves.
CCgi StreamOnly(const char* name, const char* streamPath) {
    CCgi cgi;
    cgi.name = name;
    cgi.streamPath = streamPath;
    return cgi;
}

// The Panasonic models steer by a click into a picture of the given size.
CCgi Panasonic(const char* name, const char* streamPath, int width, int height, const int (&xy)[8][2]) {
    CCgi cgi = StreamOnly(name, streamPath);
    // Listed in the order of xy's rows, so row i of the table becomes the x and y of move i.
    std::string* moves[8] = {&cgi.upPath,        &cgi.downPath,      &cgi.leftPath,      &cgi.rightPath,
                             &cgi.upSmallPath,   &cgi.downSmallPath, &cgi.leftSmallPath, &cgi.rightSmallPath};
    // Width and height are the same in all eight paths; only the position differs from one move to
    // the next.
    for (int i = 0; i < 8; ++i)
        *moves[i] = StrFormat("nphControlCamera?Direction=Direct&Width=%d&Height=%d&NewPosition.x=%d&NewPosition.y=%d", width,
                              height, xy[i][0], xy[i][1]);
    // Home and zoom send fixed directions rather than a click position.
    cgi.homePath = "nphControlCamera?Direction=HomePosition";
    cgi.zoomInPath = "nphControlCamera?Direction=ZoomTele";
    cgi.zoomOutPath = "nphControlCamera?Direction=ZoomWide";
    return cgi;
}

CCgi Axis212(const char* name, const char* streamPath) {
    CCgi cgi = StreamOnly(name, streamPath);
    cgi.upPath = "axis-cgi/com/ptz.cgi?move=up";
    cgi.downPath = "axis-cgi/com/ptz.cgi?move=down";
    cgi.leftPath = "axis-cgi/com/ptz.cgi?move=left";
    cgi.rightPath = "axis-cgi/com/ptz.cgi?move=right";
    // The four small steps send a relative rtilt or rpan of 5 with either sign, where the large
    // moves send a move keyword.
    cgi.upSmallPath = "axis-cgi/com/ptz.cgi?rtilt=5";
    cgi.downSmallPath = "axis-cgi/com/ptz.cgi?rtilt=-5";
    cgi.leftSmallPath = "axis-cgi/com/ptz.cgi?rpan=-5";
    cgi.rightSmallPath = "axis-cgi/com/ptz.cgi?rpan=5";
    cgi.homePath = "axis-cgi/com/ptz.cgi?gotoserverpresetname=home&camera=1";
    cgi.zoomInPath = "axis-cgi/com/ptz.cgi?rzoom=+1000";
    cgi.zoomOutPath = "axis-cgi/com/ptz.cgi?rzoom=-1000";
    return cgi;
}

// This family sets no small-step paths, so those four moves stay empty; the five move paths share
// one id parameter.
CCgi ToshibaWB21(const char* name, const char* streamPath) {
    CCgi cgi = StreamOnly(name, streamPath);
    cgi.upPath = "/api/wbpantiltapi.cgi?cont_2=4&id=20050910011600";
    cgi.downPath = "/api/wbpantiltapi.cgi?cont_2=8&id=20050910011600";
    cgi.leftPath = "/api/wbpantiltapi.cgi?cont_2=1&id=20050910011600";
    cgi.rightPath = "/api/wbpantiltapi.cgi?cont_2=2&id=20050910011600";
    cgi.homePath = "/api/wbpantiltapi.cgi?cont_2=16&id=20050910011600";
    cgi.zoomInPath = "/api/wbsetzoom.cgi?type=Set&Zoom=Tele";
    cgi.zoomOutPath = "/api/wbsetzoom.cgi?type=Set&Zoom=Wide";
    return cgi;
}

}  // namespace

std::vector<CCgi> CCgi::BuiltinModels() {
    // Rows follow the order of the moves array: up, down, left, right, then the four small steps.
    // kSmall serves the 320*240 entry and kLarge the 640*480 one.
    static constexpr int kSmall[8][2] = {{160, 20}, {160, 220}, {60, 120}, {260, 120},
                                         {160, 110}, {160, 130}, {150, 120}, {170, 120}};
    static constexpr int kLarge[8][2] = {{320, 140}, {320, 340}, {220, 240}, {420, 240},
                                         {320, 230}, {320, 250}, {310, 240}, {330, 240}};
    // Positions matter: a network camera's model field indexes the table, so once an empty table
    // is seeded, stored indexes refer to these entries in this order.
    std::vector<CCgi> models;
    models.push_back(Panasonic("Panasonic BB-HCM 381 [320*240]", "nphMotionJpeg?Resolution=320x240&amp;Quality=Motion", 320,
                               240, kSmall));
    models.push_back(Panasonic("Panasonic BB-HCM 381 [640*480]", "nphMotionJpeg?Resolution=640x480&amp;Quality=Motion", 640,
                               480, kLarge));
    models.push_back(Axis212("AXIS 212 (320*240)", "axis-cgi/mjpg/video.cgi?resolution=320x240"));
    models.push_back(Axis212("AXIS 212 (640*480)", "axis-cgi/mjpg/video.cgi?resolution=640x480"));
    models.push_back(StreamOnly("AXIS 2100", "mjpg/video.mjpg"));
    models.push_back(StreamOnly("AXIS 2110", "axis-cgi/mjpg/video.cgi?resolution=640x480"));
    models.push_back(StreamOnly("IQeye", "now.jpg?snap=spush"));
    models.push_back(StreamOnly("Sony SNC-RZ30N", "image"));
    models.push_back(StreamOnly("Panasonic BL-C30A [320*240]", "nphMotionJpeg?Resolution=320x240&Quality=Motion"));
    models.push_back(StreamOnly("Toshiba1", "api/getstream.cgi?10&&&&0&0&0&0&0"));
    models.push_back(StreamOnly("Toshiba2", "user/cgi-bin/getstream.cgi?3087&3087&&&0&10&1&0&9000"));
    models.push_back(ToshibaWB21("Toshiba IK-WB21 (admin)", "/admin/cgi-bin/getstream.cgi?3087&3087&&&0&0&1&0&9000"));
    models.push_back(ToshibaWB21("Toshiba IK-WB21 (user)", "/user/cgi-bin/getstream.cgi?3087&3087&&&0&0&1&0&9000"));
    models.push_back(StreamOnly("Toshiba2 IK-WB12", "/api/getstream.cgi?3087&3087&&&0&0&1&0&9000"));
    models.push_back(StreamOnly("Vivotek IP7139", "video.jpg"));
    models.push_back(StreamOnly("Mobotix", "control/faststream.jpg?stream=full"));
    models.push_back(StreamOnly("Trust NW-7100", "video.cgi"));
    models.push_back(StreamOnly("Digicom IPCAMERA WAVE 54", "video.cgi"));
    models.push_back(StreamOnly("Intellinet", "temp/image.jpg"));
    models.push_back(StreamOnly("Genius IpCam Secure 300", "video.cgi"));
    models.push_back(StreamOnly("GadSpot NC1000-L10 & -W10", "GetData.cgi"));
    models.push_back(StreamOnly("Grand IP video server", "GetData.cgi"));
    models.push_back(StreamOnly("Planet video server", "GetData.cgi"));
    models.push_back(StreamOnly("DLINK DCS-2121", "video/mjpg.cgi"));
    // Built by hand: it gets the four large moves and home, but no small-step or zoom paths.
    CCgi qwatch = StreamOnly("I-O DATA Qwatch (TS-PTCAM)", "snapshot.cgi");
    qwatch.upPath = "camera-cgi/com/ptz.cgi?move=up";
    qwatch.downPath = "camera-cgi/com/ptz.cgi?move=down";
    qwatch.leftPath = "camera-cgi/com/ptz.cgi?move=left";
    qwatch.rightPath = "camera-cgi/com/ptz.cgi?move=right";
    qwatch.homePath = "camera-cgi/com/ptz.cgi?move=home";
    models.push_back(qwatch);
    return models;
}
