#pragma once

#include <string>
#include <vector>

namespace obrix::test {

// One row of the README's table of the codes a merchant's delegate can receive.
struct ReadmeCodeRow {
    std::string line;
    std::string responseCode;  // empty when the line does not have the table's form
    std::vector<std::string> actions;
    std::string stage;
    std::string error;
    std::string happened;
    std::string next;  // what the merchant should do
};

// The rows of the section "Error codes the delegate receives" in the checkout's README.md.
std::vector<ReadmeCodeRow> readmeCodeRows();

}  // namespace obrix::test
