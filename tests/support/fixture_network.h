#pragma once
// The generated test models as the network the manager finds at start.
#include "model/model_manager.h"
#include "test_paths.h"

#include <QString>
#include <string>

namespace skivo::test {

// Compiles an .onnx fixture into an ORT-format file at ortPath. Returns an error text or empty.
QString compileFixture(const QString& name, const QString& ortPath);
// The same, compiled as the installation compiles, with `processorRecord` written into the
// file as the processor it was compiled for (processor_features.h).
QString compileFixtureFor(const QString& name, const QString& ortPath,
                          const std::string& processorRecord);
// A processor record that this machine's features never equal.
std::string anotherProcessor();

// Installs the fixture as the network the manager finds at start ("LaMa.ort"): ".onnx"
// fixtures are compiled, anything else is copied. Returns an error text or empty.
QString installNetwork(const QString& fixtureName);
// Writes arbitrary bytes at the installed network's place (a network that fails to load).
void installBrokenNetwork();
void removeNetwork();

// Lets the event loop run until the manager is neither downloading nor loading; false when
// it still is after timeoutMs.
bool waitUntilSettled(const ModelManager& manager, int timeoutMs = 60'000);
// Like waitUntilSettled; true only when the network became ready.
bool waitUntilReady(const ModelManager& manager);

} // namespace skivo::test
