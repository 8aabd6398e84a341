#pragma once

// An embedding host's observer of every page: the last receiver in the chain of web-view
// delegates (the page's own, its window's, its widget container's, then KIVManager's). Its
// optional load, navigation and dialog methods are declared by the web container, which is the
// one that sends them.
class KIVWebViewDelegate {
public:
    virtual ~KIVWebViewDelegate() = default;
};
