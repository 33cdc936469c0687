// Image lists (see image_list.h).
#include "platform/ui/image_list.h"

namespace ui {

TImageList::TImageList(int width, int height, QObject* parent)
    : QObject(parent), width_(width > 0 ? width : 16), height_(height > 0 ? height : 16)
{
}

int TImageList::Add(const QPixmap& image)
{
    // Every image of a list is drawn at the list's size.
    images_.push_back(image.size() == QSize(width_, height_)
                          ? image
                          : image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return Count() - 1;
}

QPixmap TImageList::Image(int index) const
{
    if (index < 0 || index >= Count()) return {};
    return images_[static_cast<std::size_t>(index)];
}

void TImageList::Clear() { images_.clear(); }

}  // namespace ui
