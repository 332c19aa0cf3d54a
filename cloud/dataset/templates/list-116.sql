 select * from wx_POSTMSGRecord where 1=1 order by FItemID desc 
