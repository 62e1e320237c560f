// Which DRM render node the web process is told to use, found without initialising a GL driver.
#pragma once

#include <filesystem>
#include <string>

namespace shell {

// The first render node (renderD<N>) in `dri_folder` by name, or, when it holds none or cannot
// be read, a path in it that names no device: what asking EGL would have answered on a machine
// with one GPU, and with none.
std::string render_device_file(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace shell
