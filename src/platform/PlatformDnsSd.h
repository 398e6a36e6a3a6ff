#pragma once
// The machines of the local network that announce services over DNS-SD
// (multicast DNS), through the system's DNS-SD daemon (Avahi's client
// library). Without a daemon, or in a build without its headers, a browse
// fails at once with the reason.

#include <QString>
#include <QStringList>

#include <memory>

class TPlatformDnsSd {
public:
    virtual ~TPlatformDnsSd() = default;
    // The host names (as "studio-pc.local") of the machines announcing one
    // of ServiceTypes ("_smb._tcp" ...), each once; an announcement whose
    // host cannot be resolved gives its service name. Returns within about
    // TimeoutMs; false with Error when no daemon answers.
    virtual bool BrowseHosts(const QStringList& ServiceTypes, int TimeoutMs, QStringList& Hosts, QString& Error) = 0;
};

// The system daemon's browser.
std::unique_ptr<TPlatformDnsSd> NewPlatformDnsSd();
