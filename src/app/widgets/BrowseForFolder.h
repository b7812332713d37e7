#pragma once
// Folder selection: 0 when a folder was chosen and fits a buffer of bufferSize bytes
// (then it is in path, CP932), 1 when cancelled or it does not fit (path unchanged).

#include <cstddef>
#include <string>

class QWidget;

// A folder whose name CP932 cannot hold counts as not chosen.
int BrowseForFolder(std::string& path, std::size_t bufferSize, QWidget* parent = nullptr);
// Any folder: its name in CP932 as TextCodec::FromFsName carries file-system names.
int BrowseForAnyFolder(std::string& path, std::size_t bufferSize, QWidget* parent = nullptr);

// The decision after the dialog, apart from the dialog itself.
int AcceptChosenFolder(const std::string& chosenCp932, std::string& path, std::size_t bufferSize);
