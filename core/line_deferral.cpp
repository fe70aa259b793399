#include "line_deferral.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// The class that stands in for the device's: its own entries first, so that
// an entry finds the deferral from the class pointer it was called through.
struct line_deferral::proxy {
    device_class cls;
    line_deferral* owner;
};

namespace {

line_deferral& owner_of(const device& d) {
    // (cls is the first member of a standard-layout proxy: the two
    // addresses are one.)
    return *reinterpret_cast<const line_deferral::proxy*>(d.cls)->owner;
}

// An entry other than `line`: the lines before it drawn, then the device's
// own entry, called with its own class in place (as it would be called).
template <typename F>
struct forwarder;
template <typename R, typename... A>
struct forwarder<R (*)(device&, A...)> {
    template <R (*device_class::*M)(device&, A...)>
    static R call(device& d, A... a) {
        line_deferral& o = owner_of(d);
        o.drain();
        const device_class* standing = d.cls;
        d.cls = o.real();
        struct restore {
            device& d;
            const device_class* cls;
            ~restore() { d.cls = cls; }
        } back{d, standing};
        return (o.real()->*M)(d, a...);
    }
};

template <auto M>
void forward(device_class& to, const device_class& from) {
    if (from.*M) to.*M = &forwarder<std::remove_cvref_t<decltype(from.*M)>>::template call<M>;
}

void deferred_line(device& d, int x0, int y0, int x1, int y1) { owner_of(d).push(x0, y0, x1, y1); }
void deferred_lines(device& d, const int* xy, size_t n) { owner_of(d).push(xy, n); }

}  // namespace

line_deferral::line_deferral(device& d, bool on) : d_(d) {
    if (!on || !d.cls->defer_lines) return;
    real_ = d.cls;
    proxy_ = new proxy{*real_, this};
    device_class& c = proxy_->cls;
    forward<&device_class::config_table>(c, *real_);
    forward<&device_class::init>(c, *real_);
    forward<&device_class::set_color>(c, *real_);
    forward<&device_class::move>(c, *real_);
    forward<&device_class::end_page>(c, *real_);
    forward<&device_class::close>(c, *real_);
    forward<&device_class::text>(c, *real_);
    forward<&device_class::character>(c, *real_);
    forward<&device_class::set_linestyle>(c, *real_);
    forward<&device_class::set_linewidth>(c, *real_);
    forward<&device_class::set_charsize>(c, *real_);
    forward<&device_class::flush>(c, *real_);
    forward<&device_class::next_key>(c, *real_);
    forward<&device_class::key_waiting>(c, *real_);
    forward<&device_class::text_box>(c, *real_);
    forward<&device_class::fill>(c, *real_);
    forward<&device_class::image_grid>(c, *real_);
    forward<&device_class::image>(c, *real_);
    forward<&device_class::world_line>(c, *real_);
    forward<&device_class::world_point>(c, *real_);
    forward<&device_class::world_face>(c, *real_);
    forward<&device_class::world_part>(c, *real_);
    forward<&device_class::set_rgb>(c, *real_);
    if (real_->line) c.line = deferred_line, c.lines = deferred_lines;
    batch_.reserve(BATCH);
    d.cls = &proxy_->cls;
}

line_deferral::~line_deferral() {
    if (!real_) return;
    stop();
}

void line_deferral::stop() {
    worker_.stop();
    d_.cls = real_;
    real_ = nullptr;
    delete proxy_;
    proxy_ = nullptr;
}

void line_deferral::finish() {
    if (!real_) return;
    try {
        drain();
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

void line_deferral::hand_over() {
    // (The entry and the device are taken once: the caller writes its batch
    // beside these members for every line, and reading them for every line
    // would pull that cache line back and forth between the cores.)
    worker_.hand_over(batch_, [line = real_->line, &d = d_](const std::vector<queued>& taken) {
        for (const queued& q : taken) line(d, q.x0, q.y0, q.x1, q.y1);
    });
}

void line_deferral::push(const int* xy, size_t n) {
    while (n) {
        const size_t take = std::min(n, BATCH - batch_.size());
        static_assert(sizeof(queued) == 4 * sizeof(int));
        const size_t at = batch_.size();
        batch_.resize(at + take);
        memcpy(batch_.data() + at, xy, take * sizeof(queued));
        if (batch_.size() == BATCH) hand_over();
        xy += 4 * take, n -= take;
    }
}

void line_deferral::drain() {
    worker_.wait();
    // The lines not handed over yet: drawn here, in order after the rest.
    for (const queued& q : batch_) real_->line(d_, q.x0, q.y0, q.x1, q.y1);
    batch_.clear();
}
