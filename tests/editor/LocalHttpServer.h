/*
 * Serves canned replies over loopback from one background thread, which accepts a connection,
 * counts it, answers it and closes it before taking the next. Tests register replies from their
 * own thread while the server runs, so a mutex guards the reply table and the request counter is
 * atomic. A delayed or silent reply holds up later connections.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <mutex>

// A tiny HTTP/1.0 server on 127.0.0.1 for the update-check tests: answers each path
// with a fixed reply, optionally after a delay, or never answers at all.
class LocalHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        juce::String contentType { "application/json" };
        juce::String body;
        int delayMs = 0;
        bool neverAnswer = false;
    };

    LocalHttpServer()
        : juce::Thread ("LocalHttpServer")
    {
        // Port 0 lets the system pick a free port, which port() then reports.
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LocalHttpServer() override
    {
        // The flag goes up before the listener closes, so when the blocked accept returns null the
        // loop sees the flag and ends.
        signalThreadShouldExit();
        listener.close();
        stopThread (8000);
    }

    int port() const { return listener.getBoundPort(); }
    juce::String root() const { return "http://127.0.0.1:" + juce::String (port()); }

    void setReply (const juce::String& path, Reply reply)
    {
        const std::scoped_lock lock (mutex);
        replies[path] = std::move (reply);
    }

    int requestCount() const { return requests.load(); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;
            ++requests;
            answer (*client);
        }
    }

    void answer (juce::StreamingSocket& client)
    {
        juce::String request;
        char buffer[2048];
        while (! request.contains ("\r\n\r\n") && client.waitUntilReady (true, 2000) == 1)
        {
            const int n = client.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                break;
            request += juce::String::fromUTF8 (buffer, n);
        }
        const auto path = request.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

        Reply reply;
        {
            // The reply is copied out under the lock, so a long delay below never blocks setReply.
            const std::scoped_lock lock (mutex);
            const auto found = replies.find (path);
            reply = found != replies.end() ? found->second : Reply { 404, "text/plain", "not found" };
        }
        if (reply.neverAnswer)
        {
            // Holds the connection open until the client hangs up, seen as a read of 0 or less.
            // The 100 ms polls let the destructor end the wait.
            while (! threadShouldExit() && client.isConnected() && client.waitUntilReady (true, 100) != -1)
                if (client.waitUntilReady (true, 0) == 1 && client.read (buffer, 1, false) <= 0)
                    break;
            return;
        }
        if (reply.delayMs > 0)
            wait (reply.delayMs);

        // Content-Length counts bytes, so the body is converted to UTF-8 before it is measured.
        const auto body = reply.body.toStdString();
        const auto head = "HTTP/1.0 " + juce::String (reply.status) + " X\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: " + juce::String ((int) body.size()) + "\r\nConnection: close\r\n\r\n";
        client.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
        client.write (body.data(), (int) body.size());
    }

    juce::StreamingSocket listener;
    std::mutex mutex;
    std::map<juce::String, Reply> replies;
    std::atomic<int> requests { 0 };
};
