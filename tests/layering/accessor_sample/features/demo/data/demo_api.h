// A feature's API that hands out its client after a private section: the check names it.
#pragma once

class DemoApi {
    std::shared_ptr<HttpClient> m_dio;

public Q_SLOTS:
    void refresh();

public:
    HttpClient &client() { return *m_dio; }
};
