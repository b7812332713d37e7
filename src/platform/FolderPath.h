#pragma once
// Folders that files are saved in: made with their missing parents, and tried for
// whether a file can be made in them. Paths are file-system (UTF-8) paths.

#include <optional>
#include <string>

// A folder that could not be made or written, and the errno of why.
struct FolderError {
    std::string path;
    int error = 0;
};

// Makes the folder and its missing parents, as mkdir -p: nullopt when it is a folder now.
std::optional<FolderError> MakeFolderPath(const std::string& fsPath);

// Makes and removes a temporary file in the folder: nullopt when that went.
std::optional<FolderError> CheckFolderWritable(const std::string& fsPath);
