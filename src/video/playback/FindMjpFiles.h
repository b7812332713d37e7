#pragma once
// The playback bar's folder listing: the recording files and sub-folders of one folder.

#include <string>
#include <vector>

// Lists folder (CP932) one level deep: each sub-folder whose name does not begin with
// '.' as kind "1", each file whose name ends in ".mjp" as kind "0", with its name and
// full path (folder, '/' unless it ends in one, name). Entries are sorted by name,
// letters compared without regard to case; names the file system holds in a form
// that CP932 cannot carry are left out, since they could not be opened by that name.
// false (nothing listed) when the folder is empty text or cannot be listed.
bool FindMjpFiles(const std::string& folder, std::vector<std::string>& kinds, std::vector<std::string>& names,
                  std::vector<std::string>& paths);

// The folder "上へ移動" goes to: the text before the last '/' at an index above 0;
// false when the folder has fewer than 4 characters or no such '/'.
bool ParentFolder(const std::string& folder, std::string& parent);
