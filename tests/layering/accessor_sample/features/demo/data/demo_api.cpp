// A class of one source file reaches no other file: nothing to name.
namespace {
class Local {
public:
    const std::shared_ptr<HttpClient> &client() const { return m_dio; }
    std::shared_ptr<HttpClient> m_dio;
};
} // namespace
