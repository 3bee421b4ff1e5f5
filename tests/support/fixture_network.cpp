/*
 * Puts a test model, or bytes that are no model, at the path where the manager looks for its
 * compiled network, and waits for the manager to act on it. Installing clears the target first,
 * then copies or compiles. The waits poll the manager's state while the event loop runs, so its
 * pending work can progress.
 */
#include "fixture_network.h"

#include "model/model_compiler.h"
#include "inpaint/model_runtime.h"
#include "inpaint/processor_features.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace skivo::test {

QString compileFixture(const QString& name, const QString& ortPath) {
    const Expected<Done> compiled = runtime::compileToOrt(fixture(name), ortPath);
    return compiled ? QString() : compiled.error().message;
}

QString compileFixtureFor(const QString& name, const QString& ortPath,
                          const std::string& processorRecord) {
    CompileOptions options;
    options.processorRecord = processorRecord;
    const Expected<Done> compiled = compileModel(fixture(name), ortPath, options);
    return compiled ? QString() : compiled.error().message;
}

std::string anotherProcessor() {
    // The added word makes the record differ from this machine's own, whatever features that
    // lists.
    return runtime::processorFeatures() + " avx10.2";
}

QString installNetwork(const QString& fixtureName) {
    const QString source = fixture(fixtureName);
    if (!QFileInfo::exists(source))
        return "missing fixture " + source;
    const QString target = ModelManager::compiledURL();
    QDir().mkpath(QFileInfo(target).path());
    // QFile::copy refuses to overwrite, so a network left by an earlier test must go first.
    QFile::remove(target);
    if (!fixtureName.endsWith(".onnx"))
        return QFile::copy(source, target) ? QString() : "cannot copy " + source;
    return compileFixture(fixtureName, target);
}

void installBrokenNetwork() {
    const QString target = ModelManager::compiledURL();
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("this is not a network");
}

void removeNetwork() {
    QFile::remove(ModelManager::compiledURL());
}

bool waitUntilSettled(const ModelManager& manager, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    auto busy = [&] {
        const auto kind = manager.state().kind;
        return kind == ModelState::downloading || kind == ModelState::loading;
    };
    while (busy() && !deadline.hasExpired())
        QTest::qWait(10);
    // The state is read again, so a manager that settled just as the deadline passed still counts
    // as settled.
    return !busy();
}

bool waitUntilReady(const ModelManager& manager) {
    return waitUntilSettled(manager) && manager.state().kind == ModelState::ready;
}

} // namespace skivo::test
