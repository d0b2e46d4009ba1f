// The "--name value" options of the file tools' roles.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string>& ToolValueOptionNames();
