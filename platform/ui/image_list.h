// An image list: pictures of one size that controls draw by index (a touch
// button's ImageIndex). The list is an object of its own, shared by the
// controls that name it; a control holds it weakly, so a list that is
// destroyed is dropped by every control that used it rather than left
// dangling.
#pragma once

#include <QObject>
#include <QPixmap>

#include <vector>

namespace ui {

class TImageList : public QObject {
    Q_OBJECT
public:
    // The class library's image lists are 16 by 16 unless told otherwise.
    explicit TImageList(int width = 16, int height = 16, QObject* parent = nullptr);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }
    // Adds the picture, brought to the list's size, and answers its index.
    int Add(const QPixmap& image);
    // The image at the index; a null picture outside the list.
    QPixmap Image(int index) const;
    void Clear();

private:
    int width_, height_;
    std::vector<QPixmap> images_;
};

}  // namespace ui
