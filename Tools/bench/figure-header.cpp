// What the comparison scripts head their figure files with, from the same code as the
// benchmark programs (Benchmarks/BenchmarkSupport/FigureHeader.h):
//
//   figure-header [--record] [--force] CHECKOUT
//       prints the header lines (machine, load, commit of CHECKOUT) on the standard output
//       and the load seen on the cores this process may use on the standard error; with
//       --record, exits 3 without a header when that load is 1 busy core or more, unless
//       --force is given
//   figure-header --changes CHECKOUT
//       lists the changes that keep CHECKOUT from being its commit (figure files aside) and
//       exits 1 when there are any, or 2 when it is no git checkout

#include "Benchmarks/BenchmarkSupport/FigureHeader.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    bool record = false;
    bool force = false;
    bool changes = false;
    std::string checkout;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument == "--record")
            record = true;
        else if (argument == "--force")
            force = true;
        else if (argument == "--changes")
            changes = true;
        else if (checkout.empty() && !argument.starts_with("--"))
            checkout = argv[i];
        else
        {
            std::fprintf(stderr, "usage: figure-header [--record] [--force] CHECKOUT | --changes CHECKOUT\n");
            return 2;
        }
    }
    if (checkout.empty())
        checkout = ".";
    if (changes)
    {
        std::vector<std::string> found;
        if (!ChangesOfCheckout(checkout, found))
        {
            std::fprintf(stderr, "%s is no git checkout\n", checkout.c_str());
            return 2;
        }
        for (const std::string& change : found)
            std::printf("%s\n", change.c_str());
        return found.empty() ? 0 : 1;
    }
    const RecordingCheck check = CheckRecording(checkout, record, force);
    if (check.verdict == RecordVerdict::Refused)
        return kRecordRefusedExitStatus;
    std::fputs(check.header.c_str(), stdout);
    return 0;
}
