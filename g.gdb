set pagination off
set confirm off
rbreak ^QWidget::update\(
rbreak ^QWidget::repaint\(
commands 1-10
silent
bt 8
continue
end
continue
