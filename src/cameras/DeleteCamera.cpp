/*
 * Defines the deleted-camera store: its unversioned file kind and its global instance.
 */
#include "cameras/DeleteCamera.h"

// A minor of -1 marks a file without version.
const DataFileKind CDeleteCamera::kFile = {"CDeleteCamera", "delcamera.dat", "Vesk Soft - Sightwarden Delete Camera", -1,
                                           "delcamera_", ExistingBackup::Stays};

Global<CDeleteCamera> theDeleteCamera("theDeleteCamera");

CDeleteCamera::CDeleteCamera() : CDataStore(kFile, GetDataMode::Append) {}
