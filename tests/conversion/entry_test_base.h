// What the suites that convert entries end to end share: tonekit.so bound once per
// suite (as the programs bind it, by its bare name beside the test), a private
// temporary folder per test, and a request for the real faad and encoder module of
// the program folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "conversion/convert_entry.h"
#include "conversion/private_temp.h"
#include "conversion/tonekit_binding.h"
#include "platform/program_path.h"

class EntryTestBase : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_EQ(BindLibrary(binding, &error), 1) << error;
    }
    static void TearDownTestSuite() { ReleaseLibrary(binding); }
    void SetUp() override { ASSERT_TRUE(CreatePrivateTemp(temp)); }
    void TearDown() override { RemovePrivateTemp(temp); }

    // A request to convert `source` into `output` with the test's temporary WAV and
    // the program folder's decoder, at 128 kbit/s on one stream; the strings must
    // outlive it. The rest is the caller's to set.
    ConvertRequest requestFor(const std::string& source, const std::string& output) const
    {
        ConvertRequest request;
        request.binding = &binding;
        request.sourcePath = source.c_str();
        request.outputPath = output.c_str();
        request.tempWavPath = temp.wavPath.c_str();
        request.programFolder = binFolder.c_str();
        return request;
    }

    inline static TonekitBinding binding;
    const std::string binFolder = platform::executableFolder();
    PrivateTemp temp;
};
