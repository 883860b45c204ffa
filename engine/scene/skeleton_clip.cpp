// Clipping triangles to a polygon: the polygon is cut into counter-clockwise triangles
// (ear clipping, so concave outlines work), and each drawn triangle is clipped against
// each of them (Sutherland-Hodgman); what is left is fanned into triangles whose texture
// coordinates come from the drawn triangle by barycentric weights.
#include <algorithm>
#include <cmath>

#include "engine/skeleton.h"

namespace eng {
namespace {

double cross(Vec2 o, Vec2 a, Vec2 b) {
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

bool inTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

}  // namespace

bool TriangleClipper::setPolygon(const std::vector<Vec2>& polygon) {
    pieces_.clear();
    const size_t n = polygon.size();
    if (n < 3) return false;
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec2 a = polygon[i], b = polygon[(i + 1) % n];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (!(std::fabs(area) > 1e-9)) return false;
    std::vector<size_t> idx(n);
    for (size_t i = 0; i < n; ++i) idx[i] = area > 0 ? i : n - 1 - i;  // counter-clockwise
    while (idx.size() > 3) {
        const size_t m = idx.size();
        bool cut = false;
        for (size_t i = 0; i < m && !cut; ++i) {
            const Vec2 a = polygon[idx[(i + m - 1) % m]], b = polygon[idx[i]], c = polygon[idx[(i + 1) % m]];
            if (cross(a, b, c) <= 0) continue;  // a reflex or flat corner is no ear
            bool empty = true;
            for (size_t j = 0; j < m && empty; ++j) {
                if (j == i || j == (i + 1) % m || j == (i + m - 1) % m) continue;
                const Vec2 p = polygon[idx[j]];
                if (inTriangle(p, a, b, c) && !(p == a || p == b || p == c)) empty = false;
            }
            if (!empty) continue;
            pieces_.push_back({a, b, c});
            idx.erase(idx.begin() + long(i));
            cut = true;
        }
        if (!cut) {
            // A self-crossing outline has no ear left: fan the rest.
            for (size_t k = 1; k + 1 < idx.size(); ++k) pieces_.push_back({polygon[idx[0]], polygon[idx[k]], polygon[idx[k + 1]]});
            idx.clear();
        }
    }
    if (idx.size() == 3 && cross(polygon[idx[0]], polygon[idx[1]], polygon[idx[2]]) > 0)
        pieces_.push_back({polygon[idx[0]], polygon[idx[1]], polygon[idx[2]]});
    return !pieces_.empty();
}

void TriangleClipper::clip(const Point& a, const Point& b, const Point& c, std::vector<Point>& out) const {
    const double det = cross(a.p, b.p, c.p);
    if (det == 0 || !std::isfinite(det)) return;  // no area to draw
    const float minX = std::min({a.p.x, b.p.x, c.p.x}), maxX = std::max({a.p.x, b.p.x, c.p.x});
    const float minY = std::min({a.p.y, b.p.y, c.p.y}), maxY = std::max({a.p.y, b.p.y, c.p.y});
    auto uvAt = [&](Vec2 p) {
        // Barycentric weights of p in (a, b, c).
        const double wb = cross(a.p, p, c.p) / det;
        const double wc = cross(a.p, b.p, p) / det;
        const double wa = 1 - wb - wc;
        return Vec2{float(wa * a.uv.x + wb * b.uv.x + wc * c.uv.x), float(wa * a.uv.y + wb * b.uv.y + wc * c.uv.y)};
    };
    for (const auto& piece : pieces_) {
        if (maxX < std::min({piece[0].x, piece[1].x, piece[2].x}) || minX > std::max({piece[0].x, piece[1].x, piece[2].x}) ||
            maxY < std::min({piece[0].y, piece[1].y, piece[2].y}) || minY > std::max({piece[0].y, piece[1].y, piece[2].y}))
            continue;
        work_.assign({a.p, b.p, c.p});
        for (int e = 0; e < 3 && work_.size() >= 3; ++e) {
            const Vec2 e0 = piece[size_t(e)], e1 = piece[size_t((e + 1) % 3)];
            next_.clear();
            for (size_t i = 0; i < work_.size(); ++i) {
                const Vec2 s = work_[i], t = work_[(i + 1) % work_.size()];
                const double ds = cross(e0, e1, s), dt = cross(e0, e1, t);
                if (ds >= 0) next_.push_back(s);
                if ((ds >= 0) != (dt >= 0)) {
                    const double f = ds / (ds - dt);
                    next_.push_back({float(s.x + (t.x - s.x) * f), float(s.y + (t.y - s.y) * f)});
                }
            }
            work_.swap(next_);
        }
        for (size_t k = 1; k + 1 < work_.size(); ++k) {
            for (const Vec2 p : {work_[0], work_[k], work_[k + 1]}) out.push_back({p, uvAt(p)});
        }
    }
}

}  // namespace eng
