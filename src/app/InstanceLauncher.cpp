/*
 * Turns a command line into a start decision: parse it, validate the request, then either keep
 * running as the primary instance or hand the request to the running one over the instance channel
 * and map the answer to an exit code and message. finish prints that message to the right stream
 * and returns the code.
 */
#include "app/InstanceLauncher.h"

#include "app/InstanceChannel.h"

InstanceLauncher::Decision InstanceLauncher::decide(const QStringList& arguments, const QString& workingDirectory,
                                                    const std::optional<QString>& socketPath, int timeoutMs)
{
    Decision decision;
    const CommandLineParseResult parsed = CommandLineRequest::parse(arguments, workingDirectory);
    // A parse failure passes its own exit code and message through unchanged; nothing is validated
    // or sent.
    if (!parsed.request) {
        decision.exitCode = parsed.exitCode;
        decision.message = parsed.message;
        return decision;
    }
    decision.request = *parsed.request;
    // Validation runs before any send, so a bad folder ends with exit code 1 without contacting a
    // running instance.
    if (const std::optional<QString> problem = decision.request.validate()) {
        decision.exitCode = 1;
        decision.message = *problem;
        return decision;
    }
    // With no socket path there is nobody to contact, so this process serves the request itself.
    if (!socketPath) {
        decision.runAsPrimary = true;
        return decision;
    }
    const InstanceChannel::SendResult sent = InstanceChannel::send(*socketPath, decision.request, timeoutMs);
    switch (sent.status) {
    case InstanceChannel::SendStatus::delivered:
        decision.exitCode = 0;
        break;
    case InstanceChannel::SendStatus::noInstance:
        decision.runAsPrimary = true;
        break;
    // A refused or failed exchange ends this process with code 1; neither falls back to running as
    // primary.
    case InstanceChannel::SendStatus::refused:
    case InstanceChannel::SendStatus::failed:
        decision.exitCode = 1;
        decision.message = sent.message;
        break;
    }
    return decision;
}

int InstanceLauncher::finish(const Decision& decision, QTextStream& out, QTextStream& err)
{
    if (!decision.message.isEmpty()) {
        // A message with exit code 0 goes to out, any other code to err.
        QTextStream& stream = decision.exitCode == 0 ? out : err;
        stream << decision.message;
        // A line end is added only when missing, so a message ending in a newline gets no empty
        // line after it.
        if (!decision.message.endsWith(QLatin1Char('\n')))
            stream << Qt::endl;
        stream.flush();
    }
    return decision.exitCode;
}
